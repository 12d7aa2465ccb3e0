// command_line.cpp -- the desktop program's source argument and switches.
#include "command_line.h"

namespace kendor::gui {
namespace {

bool IsSwitch(const QString& argument) {
  if (argument.startsWith(u'-')) return true;
  return argument.size() == 2 && argument.startsWith(u'/');
}

bool IsSwitchNamed(const QString& argument, QChar letter) {
  return IsSwitch(argument) && argument.size() == 2 && argument.at(1).toUpper() == letter.toUpper();
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
  CommandLine line;
  line.hasArguments = !arguments.isEmpty();
  bool sourceSeen = false;
  for (const QString& argument : arguments) {
    if (IsSwitchNamed(argument, u'O')) line.openFixed = true;
    if (IsSwitchNamed(argument, u'E')) line.exitAfter = true;
    if (!IsSwitch(argument) && !sourceSeen) {
      line.source = argument;
      sourceSeen = true;
    }
  }
  return line;
}

}  // namespace kendor::gui
