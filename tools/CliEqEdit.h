#pragma once

#include <string>
#include <vector>

#include "CliCommands.h"
#include "CliReadBack.h"
#include "CliSession.h"
#include "control/OutputOperations.h"

// What the eq commands share: sending one output's band edit and checking it.
namespace kavelo::cli {

// Sends `edit` (made on a copy of `before`, the state read back), reads the
// live state again and compares it with what the commands should have left.
// Returns kExitOk, or the failure's exit code after its one-line message
// (`what` names the change in it); differing fields are listed on `out`.
int SendEqEdit(CliContext& ctx, CliSession& s, ModelReceiver& receiver, const DspState& before,
               const OutputEdit& edit, const std::string& what);

// eq fit (CliEqFitCommand.cpp): the words after "fit".
int RunEqFit(CliContext& ctx, const std::vector<std::string>& args);

}  // namespace kavelo::cli
