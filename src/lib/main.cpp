/*
 * Process entry point: hands the arguments to app_main and returns its status.
 */
#include "src/lib/start_up.h"

int main(int argc, char** argv) { return mirel::app_main(argc, argv); }
