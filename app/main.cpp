// Start of the application.
#include "app/Fluxa_start.h"

int main(int argc, char** argv) { return fluxaMain(argc, argv); }
