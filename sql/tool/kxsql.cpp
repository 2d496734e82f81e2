// kxsql: reads SQL text on standard input and prints each statement as the
// statement tree prints it, each followed by ";" and a line break, so an
// author can see what a statement becomes before it reaches Firebird and the
// output reads back as the same statements. A parse error prints the
// parser's message with its line and position and exits with status 1.
#include "sql/SqlParser.h"

#include <iostream>
#include <memory>

int main() {
  std::ios::sync_with_stdio(false);
  kx::TSQLParser Parser(std::cin);
  try {
    while (std::unique_ptr<kx::TSQLElement> Statement = Parser.Parse())
      std::cout << Statement->PrintSQL({}, 0) << ";\n";
  } catch (const std::exception& E) {
    std::cout.flush();
    std::cerr << E.what() << '\n';
    return 1;
  }
  return 0;
}
