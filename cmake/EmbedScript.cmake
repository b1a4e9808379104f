# cmake -DINPUT=script.js -DOUTPUT=out.cpp -P EmbedScript.cmake
file(READ "${INPUT}" script)
set(content "// Generated from internals.js. Do not edit.\nnamespace webshell::gtk {\nextern const char* const kInternalsScript;\nconst char* const kInternalsScript = R\"WEBSHELL(${script})WEBSHELL\";\n}  // namespace webshell::gtk\n")
file(WRITE "${OUTPUT}" "${content}")
