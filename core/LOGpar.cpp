#include "core/LOGpar.h"

#include "core/Fluxa_pypacks.h"

QString logHeader(const QString& message) { return Fluxa_Header() + message; }

LOGpar::LOGpar(ProcStep ps) : TABpar(DeferSetup{}) {
    addField("Process", ps.Process);
    addField("Step", ps.Step);
    addField("text", logHeader(QStringLiteral("Welcome to Fluxa!\nEnjoy it!\n\n")));
    addField("progress", 0);
    addField("nimg", 0);
    setup("LOGpar", "Log");
}
