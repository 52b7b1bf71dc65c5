/*
 * Entry point: hands everything to vovodive::run, which never returns.
 */
#include "lib/startup.h"

int main() { vovodive::run(); }
