# Writes OUT, a C++ source holding the pictures and the icon as they are
# committed, so that the program carries them without Qt's resources.
#     cmake -DSOURCE=pictures -DOUT=PictureFiles.cpp -P embed.cmake
set(pictures Inorm Ibaz Isk Ized InormA IbazA IskA Ihmyz)
set(text "// Made by pictures/embed.cmake from the committed files.\n")
string(APPEND text "#include \"view/Tiles.h\"\n\nnamespace kv {\n\nnamespace {\n\n")
foreach(name ${pictures} icon)
  file(READ ${SOURCE}/${name}.bmp hex HEX)
  file(SIZE ${SOURCE}/${name}.bmp size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "constexpr unsigned char ${name}Bmp[${size}] = {${bytes}};\n")
endforeach()
string(APPEND text "\ntemplate <std::size_t N> std::string_view View(const unsigned char (&bytes)[N]) {\n")
string(APPEND text "    return {reinterpret_cast<const char*>(bytes), N};\n}\n\n} // namespace\n\n")
string(APPEND text "std::string_view PictureFile(Picture p) {\n    switch (p) {\n")
foreach(name ${pictures})
  string(APPEND text "    case Picture::${name}:\n        return View(${name}Bmp);\n")
endforeach()
string(APPEND text "    }\n    return {};\n}\n\n")
string(APPEND text "std::string_view IconFile() {\n    return View(iconBmp);\n}\n\n} // namespace kv\n")
# Only a changed text touches the file, so that nothing rebuilds for nothing.
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
