#include "src/lib/start_up.h"

int main() { return mirel::app_main(); }
