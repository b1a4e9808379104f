#include "lib/startup.hpp"

int main() { quorvelle::run(); }
