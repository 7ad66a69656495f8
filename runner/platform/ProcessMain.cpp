// The process entry: hands the arguments to the runner and exits with its status.
#include "run/Boot.h"

int main(int argc, char** argv) { return Runner_Boot(argc, argv); }
