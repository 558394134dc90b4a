// SPDX-License-Identifier: GPL-3.0-or-later
#include "record/recorder.h"

// Hands the command line to run() and exits with its status.
int main(int argc, char** argv) { return vz::record::run(argc, argv); }
