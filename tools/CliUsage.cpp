/*
 * Provides the tool's usage text as one static string. The text covers the options, every command
 * with its arguments and accepted ranges, the exit codes, and how commands behave while the tuning
 * application runs.
 */
#include "CliUsage.h"

namespace kavelo::cli {

// Returns a raw string literal, which has static storage, so the pointer stays valid for the whole
// run and the caller must not free it. The text starts with the usage line and ends with a
// newline.
const char* UsageText() {
    // The exit codes listed here are the ExitCode values: 0 ok, 1 usage, 2 device, 3 input, 4
    // refused. fw check and diff are listed with their own codes. The four commands said to be
    // carried out by the application are the ones DoneByApplication forwards. The ranges quoted,
    // such as scenes 1 ... 10, sources 0 ... 8, volume 0 ... 40, outputs 1 ... 8 and up to 31
    // bands, exist only as text here; the commands' own checks decide what is accepted, so a
    // change to either must be made in both.
    return R"(Usage: kavelo-cli [OPTION]... COMMAND [ARG]...
Talk to the TRQ5.40AMP amplifier without a window: the device side of the
Kavelo DSP tuning application, for scripts and the workbench.

options:
  --demo          talk to the virtual amplifier (the application's demo mode,
                  with the same state file)
  --device        talk to the amplifier on USB (0483:5750), the default
  --trace         print every report written ("> ") and read ("< ") as hex on
                  standard error, one per line
  --log           echo the diagnostic log on standard error (it is appended to
                  kavelo-cli.log when the current folder holds savelog.ini;
                  standard output carries only the result)
  --timeout MS    wait at most MS milliseconds for any reply
  -h, --help      display this help and exit
      --version   output version information and exit

commands:
  info                          model, firmware versions, loader mode, current
                                scene, valid scenes and their names
  dump [-o FILE.spf]            read the whole live state back and print it as a
                                scene profile (.spf) or write it to FILE
  dump --whole -o FILE.wpf      also read the ten stored scenes, their names,
                                which slots hold one and the current scene, and
                                write a whole-configuration profile (the file
                                name must end in .wpf exactly with --whole)
  apply FILE.spf|FILE.wpf       write a profile into the amplifier with the
                                application's command sequences, read it back
                                and report every field that differs; like the
                                application it does not send link mode, lock
                                or the subwoofer volume, and notes where the
                                amplifier's link or lock differs from the file;
                                a .wpf keeps its empty slots empty and its
                                current scene current
  scene load N                  copy stored scene N (1 ... 10) into the live
                                settings
  scene save N [--name NAME]    store the live settings as scene N, optionally
                                naming it (1 to 7 characters in at most 16
                                bytes of UTF-8, one line, not spaces alone and
                                not another scene's name, as in the application)
  scene delete N                delete stored scene N (not an empty one)
  source N                      switch the input source: 0 optical, 1 coaxial,
                                2 Bluetooth, 3 AUX, 4 low level, 5 high level,
                                6 DMP, 7 UDP, 8 SCP
  volume P                      set the main volume slider position P (0 ... 40;
                                0 is off, 40 is +6 dB)
  response FILE.spf --channel N [--csv]
                                print output N's (1 ... 8) 512-point magnitude
                                response (frequency in Hz, level in dB)
  eq import FILE --channel N   take the peaking filters of a REW "Filter
                                Settings" export or an Equalizer APO
                                configuration into output N (1 ... 8) as the
                                application's band edits do (link partner,
                                bypass rule), flattening its other bands; each
                                refused or limited filter (shelves, notches,
                                values out of range, beyond 31) is reported
                                with its line; a decimal comma is accepted;
                                the file's Q is REW's (RBJ) and is converted
                                to the amplifier's (see docs/filters.md)
  eq export --channel N [-o FILE] [--format rew|apo]
                                write output N's active bands (enabled, with
                                gain; none while its EQ is bypassed) as REW
                                filter settings (the default) or Equalizer APO
                                lines, Q converted to REW's (RBJ)
  eq fit MEASUREMENT --channel N [--target FILE | --tilt DB_PER_OCTAVE]
         [--range LOW-HIGH] [--bands K] [--max-boost DB] [--smoothing 3|6|12|0]
         [--geq] [--raw] [--dry-run [-o FILE] [--format rew|apo]]
                                fit output N's bands so that the measured
                                response (a REW text export, taken through the
                                output's settings as they are, or of the raw
                                driver with --raw) follows the target (flat, a
                                tilt about 1 kHz or a target file) times the
                                output's crossover over the range (default: the
                                crossover's pass band within 20 ... 20000 Hz);
                                no band outside the range changes; up to K
                                bands (1 ... 31, default 10), each kept only if
                                it lowers the residual by 0.1 dB RMS (none:
                                "already follows the target", nothing sent),
                                boosts up to DB (default 6), 1/6 octave
                                smoothing unless told; --geq changes gains
                                only; writes the bands like eq import and
                                prints them with the residual before and after;
                                --dry-run sends nothing and writes the filters
                                to FILE or standard output (the summary then
                                goes to standard error); bad input: exit 3
  diff A B                      compare two setups, each a .spf or .wpf file or
                                amp (the amplifier's live state); prints the
                                differing fields by output and band; exit 0
                                when equal, 1 when different, 2 or 3 on
                                trouble (amplifier, refused file or arguments)
  fw check FILE                 recognise an upgrade file by its name and run
                                every check; the exit code is the check's
                                result (0 valid, 1 cannot be opened, 2 invalid)
  fw flash FILE                 upgrade the amplifier's firmware from FILE
  mem read ADDR                 read one 32-bit word of DSP memory
  mem write ADDR VALUE          write one word and read it back
                                (numbers: 0x1F hexadecimal, else decimal, no
                                octal; the whole argument is the number)

exit codes (except fw check and diff):
  0 success, 1 usage, 2 amplifier absent, not answering or held by the running
  application, 3 refused input (bad file, wrong model), 4 the amplifier refused
  or did not apply a request.
Errors are one line on standard error; progress of long operations goes to
standard error when it is a terminal.

While the Kavelo DSP application runs, it owns the amplifier (the demo one
with --demo, the one on USB otherwise) and the tool goes through it: info,
scene, source and volume are carried out by the application as its windows do
them (the screen and undo follow); dump, diff and eq export read its live
settings; every other command that needs the amplifier is refused (exit 2),
naming the window to use instead. Without the application the tool opens the
amplifier itself.
)";
}

}  // namespace kavelo::cli
