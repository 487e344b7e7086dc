/*
 * Process entry that passes the command line unchanged to the launcher's start-up.
 */
#include "zumbrelkin.h"

// launch always ends the process itself, so main never reaches its end.
int main(int argc, char** argv) { zumbrelkin::launch(argc, argv); }
