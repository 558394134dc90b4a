// SPDX-License-Identifier: GPL-3.0-or-later
// Under the leak checker, leaks inside the system's display and audio libraries
// are not ours to fix; the list names those libraries only.
extern "C" const char* __lsan_default_options() {
    return "suppressions=" VOZIZORA_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
