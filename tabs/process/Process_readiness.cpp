/*
 * Judges a Process record by building the engine's plan for it and turning whatever is thrown into
 * a text. The plan itself is discarded; just success or failure counts.
 */
#include "tabs/process/Process_readiness.h"

#include "core/Fluxa_pypacks.h"
#include "core/INPpar.h"
#include "core/OUTpar.h"
#include "core/PROpar.h"
#include "core/dataTreePar.h"
#include "core/transfTools.h"
#include "engine/PivEngine.h"
#include "processing/Fluxa_PIV.h"

namespace {
using Out = OUTpar::F;
using Pro = PROpar::F;
} // namespace

QString processSetupProblem(const TABpar& process, const TABpar& output) {
    try {
        const ProcStep ps{process[Pro::Process], process[Pro::Step]};
        dataTreePar data(ps);
        const INPpar inp(ps);
        const PROpar_Min min(ps);
        const PROpar_Disp disp(ps);
        // The caller's record is const, so the set-up works on a copy.
        const auto pro = process.duplicate();
        data.setProc(&inp, &output, pro.get(), &min, &disp);
        const auto piv = data2PIV(data, ps.Step == Value(StepTypes::spiv));
        const auto [rows, cols] = processedImageSize(output);
        Fluxa_lib::buildPlan(piv->Inp, piv->GetVect(), piv->GetWindowingVect(), int(rows), int(cols));
        return {};
    } catch (const Fluxa_lib::EngineError& e) {
        return QString::fromStdString(e.reason()).trimmed();
    } catch (...) {
        // The engine's messages begin with a header of three lines.
        const QString message = exceptionMessage();
        const QString reason = message.section(QLatin1Char('\n'), 3).trimmed();
        // A message of three lines or fewer has nothing left after the header, so it is returned
        // whole; an empty text would read as acceptance.
        return reason.isEmpty() ? message.trimmed() : reason;
    }
}

bool imageSizeKnown(const TABpar& output) {
    const Value& image = output[Out::imageFile];
    // A size alone is not enough: an image file must be named too.
    return image.isText() && !image.toText().isEmpty() && output.get(Out::W) > 0 && output.get(Out::H) > 0;
}
