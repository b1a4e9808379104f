// The reference for a later launch: a C++ program linked only to the C and
// C++ runtimes that starts and ends with exit code 0.
#include <string>

int main(int argc, char** argv) {
  const std::string first = argc > 0 ? argv[0] : "";
  return first.empty() ? 1 : 0;
}
