// Quorvin: derives a site calibration from control points known both as
// longitude, latitude and ellipsoidal height and in a local grid. This file
// holds the command-line flags and the entry point; the run itself is
// RunCalibration.
//
// The flag variables are the executable's only exported symbols: everything is
// compiled with hidden visibility, gflags marks each flag variable with
// GFLAGS_DLL_DEFINE_FLAG, and the link exports just these (Quorvin.exports).
#define GFLAGS_DLL_DEFINE_FLAG __attribute__((visibility("default")))
#include <gflags/gflags.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "driver/CalibrationFlags.h"
#include "driver/CommandLine.h"
#include "driver/FlagFiles.h"
#include "driver/HelpListing.h"
#include "driver/ProcessMemory.h"
#include "driver/RunDriver.h"
#include "results/OutputFile.h"
#include "results/RunFiles.h"
#include "text/Terminal.h"
#include "text/Translate.h"

// Help texts are GBK bytes, printed unchanged in gflags' help listing.
QUORVIN_CALIBRATION_FLAGS(QUORVIN_DEFINE_FLAG_GBK)

int main(int argc, char** argv) {
  quorvin::KeepLargeBuffers();
  // Messages in the locale's language and character set; numbers, console
  // lines and the document as they always are.
  quorvin::StartTranslation();

  const std::string outputDirectory = quorvin::OutputDirectoryOf(argc > 0 ? argv[0] : nullptr);

  // Compatibility: the usage text is the one callers' help listings show.
  google::SetUsageMessage("Test CMake configuration of gflags library (gflags-config.cmake)");
  google::SetVersionString(quorvin::kVersion);
  // Standard output closed early costs no file of the run (status 1).
  quorvin::KeepRunningWhenStandardOutputCloses();
  // The command line and its flag files are checked before gflags reads
  // them: an argument that is not a flag, an unknown flag or a flag file
  // that must not be read stops the run here, with status 1; -h is --help; a
  // flag file that begins with a UTF-8 byte-order mark is read without it.
  quorvin::FlagFileCheck flagFiles;
  quorvin::UnmarkedFlagFiles unmarked;
  std::vector<std::string> args;
  if (!quorvin::PrepareCommandLine(argc, argv, "Quorvin", {{".flags", "flagfile"}}, &flagFiles,
                                   &unmarked, &args)) {
    return quorvin::kStatusFileNotWritten;
  }
  quorvin::CheckedArguments arguments(std::move(args));
  // The design flags a shared flag file holds for the report and apply.
  const std::string note = quorvin::UnhonouredDesignNote(flagFiles);
  if (!note.empty()) quorvin::PrintLine(stderr, note);
  // Compatibility: Quorvin's help listing is gflags' own, its help texts GBK
  // bytes, which a terminal in another character set is given converted.
  const int helpStatus =
      quorvin::GflagsHelpInTerminalCharset(flagFiles.values, *arguments.argc(), *arguments.argv());
  if (helpStatus >= 0) return helpStatus;
  google::ParseCommandLineFlags(arguments.argc(), arguments.argv(), true);
  quorvin::QuietenSolverLog();

  quorvin::RunFlags run;
  QUORVIN_COPY_CALIBRATION_FLAGS(run)
  google::ShutDownCommandLineFlags();

  // The result file must not replace a flag file of the run: refused before
  // anything else is read or written.
  std::vector<quorvin::RunFile> inputs;
  for (const std::string& file : flagFiles.files) inputs.push_back({N_("the flag file"), file});
  const std::string clash =
      quorvin::OutputClash(inputs, {{run.output.empty() ? N_("the result file") : "--output",
                                     quorvin::ResultFilePath(outputDirectory, run.output)}});
  if (!clash.empty()) {
    quorvin::PrintLine(stderr, clash);
    return quorvin::kStatusFileNotWritten;
  }

  // --output=- puts the document on standard output, alone: the console
  // lines then go to standard error.
  if (run.output == "-") {
    const int document = ::dup(STDOUT_FILENO);
    if (document < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
      quorvin::PrintLine(stderr, quorvin::Msg("cannot write {kind} \"{file}\": {error}")
                                     .With("kind", quorvin::MsgText(N_("result file")))
                                     .With("file", "-")
                                     .With("error", quorvin::SystemErrorText(errno))
                                     .Translated());
      return quorvin::kStatusFileNotWritten;
    }
    run.output = "/dev/fd/" + std::to_string(document);
  }

  int status = quorvin::RunCalibration(outputDirectory, std::move(run));
  std::string failure;
  if (!quorvin::StandardOutputWritten(&failure)) {
    quorvin::PrintLine(stderr, failure);
    if (status == quorvin::kStatusOk) status = quorvin::kStatusFileNotWritten;
  }
  return status;
}
