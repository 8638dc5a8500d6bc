// The cost of starting a process: a C++ program that does nothing, built
// and linked like the program it is compared with.
#include <string>

int main(int argc, char** argv) {
  // Touches the C++ library so that it is loaded as it is for the program.
  std::string first = argc > 1 ? argv[1] : "";
  return first.size() > 1000 ? 1 : 0;
}
