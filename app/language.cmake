# The language choice and the string table (Qt Core; used by the forms).
add_library(pondrel_language STATIC language.cpp language.h)
target_include_directories(pondrel_language PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(pondrel_language
    PUBLIC pondrel_resource_module Qt6::Core
    PRIVATE pondrel_qt_settings)
