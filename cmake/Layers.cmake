# One library per layer of docs/architecture.md's map, each seeing only the headers of its own layer
# and of the layers below it, so that an include that runs up a layer does not compile.
#
# Every source includes by a path from src/ or game/ ("core/Value.h", "board/Board.h"), so those roots
# cannot be include folders: they hold every layer. Each layer gets a folder of its own in the build
# tree instead, holding a link to each of its headers under the same path
# (build/layers/core/core/Value.h -> src/core/Value.h); a layer's library adds that folder to its own
# and its users' include path, and links the layer below it.
#
# Calls run the same way: in the test build (shared, position-independent objects) each layer's objects
# are also linked on their own into a throwaway shared object, lib<layer>_alone.so, against those of
# the layers below it with -Wl,--no-undefined, so that a call to a function of a higher layer (or
# the sanitizers' reading of a higher layer's type information) fails the build where it is made
# instead of resolving because every layer ends in one library.

set(TARN_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)
# Made afresh at each configure: a header that moved or went leaves no link behind.
file(REMOVE_RECURSE ${TARN_LAYERS_DIR})

# Links every header of the folders (paths from the project root) into include folder `into`, under
# their path from src/ or game/. Headers named in EXCEPT are left out.
function(tarn_link_headers into)
  cmake_parse_arguments(arg "" "" "FOLDERS;EXCEPT;HEADERS" ${ARGN})
  set(headers ${arg_HEADERS})
  foreach(folder ${arg_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/${folder}/*.h ${PROJECT_SOURCE_DIR}/${folder}/*.hpp ${PROJECT_SOURCE_DIR}/${folder}/*.inl)
    list(APPEND headers ${found})
  endforeach()
  foreach(header ${headers})
    if(header IN_LIST arg_EXCEPT)
      continue()
    endif()
    string(REGEX REPLACE "^(src|game)/" "" under ${header})
    get_filename_component(parent ${into}/${under} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${into}/${under} SYMBOLIC)
  endforeach()
endfunction()

# tarn_add_layer(NAME FOLDERS folder... [BELOW target] [EXCLUDE regex...] [PRIVATE_HEADERS header...])
# An object library NAME of the sources directly in the folders (not their subfolders), publishing
# their headers to the layers above and seeing those of BELOW (the next layer down, which sees its own
# below). PRIVATE_HEADERS are for the layer's own sources only.
function(tarn_add_layer name)
  cmake_parse_arguments(arg "" "BELOW" "FOLDERS;EXCLUDE;PRIVATE_HEADERS" ${ARGN})
  set(sources)
  foreach(folder ${arg_FOLDERS})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(pattern ${arg_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_compile_options(${name} PRIVATE ${TARN_LIBRARY_COMPILE_OPTIONS})
  tarn_link_headers(${TARN_LAYERS_DIR}/${name} FOLDERS ${arg_FOLDERS} EXCEPT ${arg_PRIVATE_HEADERS})
  target_include_directories(${name} PUBLIC ${TARN_LAYERS_DIR}/${name})
  if(arg_PRIVATE_HEADERS)
    tarn_link_headers(${TARN_LAYERS_DIR}/${name}_private HEADERS ${arg_PRIVATE_HEADERS})
    target_include_directories(${name} PRIVATE ${TARN_LAYERS_DIR}/${name}_private)
  endif()
  if(arg_BELOW)
    target_link_libraries(${name} PUBLIC ${arg_BELOW})
  endif()
  # Once, in the test build: ThreadSanitizer's runtime links only into programs.
  if(TARN_SHARED AND NOT TARN_SANITIZE_THREAD)
    tarn_link_layer_alone(${name} "${arg_BELOW}")
  endif()
endfunction()

# lib<name>_alone.so: the layer's objects (and the libraries its own sources link) against the layers
# below, nothing else; a symbol left undefined fails the link. Public, so that each layer's link line
# names every lower layer it may call. The sanitizers' runtime is linked in as a shared library, as a
# program would bring it.
function(tarn_link_layer_alone name below)
  add_library(${name}_alone SHARED)
  target_link_libraries(${name}_alone PRIVATE ${name})
  if(below)
    if(TARGET ${below}_alone)
      target_link_libraries(${name}_alone PUBLIC ${below}_alone)
    else()
      target_link_libraries(${name}_alone PUBLIC ${below})
    endif()
  endif()
  target_link_options(${name}_alone PRIVATE -Wl,--no-undefined)
  if(TARN_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_link_options(${name}_alone PRIVATE -shared-libsan)
  endif()
endfunction()
