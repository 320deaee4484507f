#pragma once
// The Input tabs' example-data box (defined with the other boxes in
// Fluxa_dialogs.cpp). GUI thread only.

class QString;
class QWidget;

// Shows the data's address and a button that opens it on the desktop
// (openAddress: web addresses and documents, never a program); nothing is
// fetched or run here.
void downloadExampleData(QWidget* tab, const QString& url);
