# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the bytes of IN as a C++ array named SYMBOL (and SYMBOL_size) into OUT.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}
     "// Made at build time from ${IN}.\n"
     "#include <cstddef>\n"
     "extern const unsigned char ${SYMBOL}[] = {${bytes}};\n"
     "extern const std::size_t ${SYMBOL}_size = sizeof ${SYMBOL};\n")
