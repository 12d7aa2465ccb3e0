// command_line.h -- the desktop program's arguments: an optional source and the switches O
// (open the fixed file when finished) and E (exit after that repair).
#pragma once

#include <QString>
#include <QStringList>

namespace kendor::gui {

struct CommandLine {
  bool hasArguments = false;
  QString source;          // the first argument that is not a switch; empty when none is
  bool openFixed = false;  // switch O
  bool exitAfter = false;  // switch E
};

// A switch is "-X" or "/X" with X matched without regard to case. On Linux a path may begin
// with a slash, so a slash starts a switch only when one letter follows it; any other argument
// beginning with a dash is an unknown switch and ignored. `arguments` excludes the program.
CommandLine ParseCommandLine(const QStringList& arguments);

}  // namespace kendor::gui
