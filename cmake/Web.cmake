# The browser build, made by scripts/web with emscripten: the layers that
# build without Allegro, the page's entry, and the page beside its script
# in build-web/page/. C++ exceptions are turned on: the reader reports a
# bad task set by throwing, as in the program.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# nlohmann-json is header-only: its headers alone, not the system's C
# library beside them in /usr/include.
find_path(PLENVAR_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(json_headers ${CMAKE_CURRENT_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${json_headers})
file(CREATE_LINK ${PLENVAR_JSON_INCLUDE}/nlohmann ${json_headers}/nlohmann SYMBOLIC)

plenvar_layer(base)
plenvar_layer(model plenvar_base)
plenvar_layer(input plenvar_model)
plenvar_layer(analysis plenvar_model)
plenvar_layer(sim plenvar_model)
plenvar_layer(report plenvar_sim plenvar_analysis)
target_include_directories(plenvar_report SYSTEM PUBLIC ${json_headers})
plenvar_layer(web plenvar_input plenvar_report)
plenvar_embed_chart_page()

# One script with the WebAssembly inside it (SINGLE_FILE): a page opened
# from disk cannot fetch a .wasm file beside it.
add_executable(plenvar_page src/web/WebMain.cpp)
target_link_libraries(plenvar_page PRIVATE plenvar_web)
set_target_properties(plenvar_page PROPERTIES OUTPUT_NAME plenvar SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/page)
target_link_options(plenvar_page PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createPlenvar -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web,node -sEXPORTED_RUNTIME_METHODS=ccall,FS
  -sEXPORTED_FUNCTIONS=_plenvar_run,_plenvar_simulation_ms,_plenvar_longest_horizon)

# The page, and the examples it offers, each with the options of its NAME.args.
file(GLOB examples CONFIGURE_DEPENDS examples/*.in examples/*.args)
set(page_dir ${CMAKE_CURRENT_BINARY_DIR}/page)
add_custom_command(OUTPUT ${page_dir}/index.html ${page_dir}/examples.js
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/src/web/page/index.html ${page_dir}/index.html
  COMMAND ${CMAKE_COMMAND} -DEXAMPLES=${CMAKE_CURRENT_SOURCE_DIR}/examples -DOUTPUT=${page_dir}/examples.js
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/WebExamples.cmake
  DEPENDS src/web/page/index.html cmake/WebExamples.cmake ${examples}
  VERBATIM)
add_custom_target(plenvar_page_files ALL DEPENDS ${page_dir}/index.html ${page_dir}/examples.js)
