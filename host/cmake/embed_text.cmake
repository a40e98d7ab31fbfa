# Writes INPUT into OUTPUT as a C++ raw string constant named NAME.
file(READ "${INPUT}" content)
file(WRITE "${OUTPUT}" "#pragma once\ninline constexpr const char* ${NAME} = R\"__embed(${content})__embed\";\n")
