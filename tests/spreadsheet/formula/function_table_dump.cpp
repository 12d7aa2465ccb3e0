// function_table_dump.cpp -- prints the application's function table for the output checkers:
// one line a function, "NAME<TAB>STORED PREFIX<TAB>MIN<TAB>MAX<TAB>worksheet|macro".
#include <cstdio>
#include <string>

#include "function_table.h"

int main() {
  for (const kendor::formula::BuiltinFunction& function : kendor::formula::AllFunctions()) {
    const std::string name(function.name), prefix(function.storedPrefix);
    std::printf("%s\t%s\t%u\t%u\t%s\n", name.c_str(), prefix.c_str(),
                unsigned{function.minArguments}, unsigned{function.maxArguments},
                function.kind == kendor::formula::FunctionKind::kWorksheet ? "worksheet" : "macro");
  }
  return 0;
}
