/*
 * Creates the log record of a step, with the program header and a welcome text in place and
 * progress at zero.
 */
#include "core/LOGpar.h"

#include "core/Fluxa_pypacks.h"

QString logHeader(const QString& message) { return Fluxa_Header() + message; }

LOGpar::LOGpar(ProcStep ps) : TABpar(DeferSetup{}) {
    addField(F::Process, ps.Process);
    addField(F::Step, ps.Step);
    addField(F::text, logHeader(QStringLiteral("Welcome to Fluxa!\nEnjoy it!\n\n")));
    addField(F::progress, 0);
    addField(F::nimg, 0);
    setup("LOGpar", "Log");
}
