// Starting a program for a script and waiting for it: the program name and
// a parameter text split into arguments the way a command line reads, run
// without a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx {

// S without one pair of surrounding double quotes (only when its first and
// last characters are both one).
std::string StripQuotes(std::string_view S);

// The items of a parameter text: blanks separate them; an item that begins
// with a double quote runs to the next one (blanks included) and an
// unterminated one drops the rest.
std::vector<std::string> SplitCommandParams(std::string_view S);

// Runs FileName (one pair of surrounding quotes removed) with the items of
// Params as its arguments, in WorkDir (the server's current directory when
// empty), and waits for it without a time limit; its standard streams are
// /dev/null. No shell reads the texts, the child gets no descriptor of the
// server beyond those three, an empty signal mask and default signal
// dispositions, and the server's own directory never changes. True when it
// started and exited with status 0. Operation and ShowCmd are ignored.
bool ShellExecute(std::string_view Operation, std::string_view FileName, std::string_view Params,
                  std::string_view WorkDir, int ShowCmd);

} // namespace kx
