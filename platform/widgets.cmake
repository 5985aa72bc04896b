# Saving a file whole or not at all (Qt Core).
add_library(pondrel_file_save STATIC file_save.h file_save.cpp)
target_include_directories(pondrel_file_save PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(pondrel_file_save PUBLIC Qt6::Core PRIVATE pondrel_qt_settings)

# Timer, TCP client, status bar, picture and spin edit controls, message boxes, exception display
# and the save dialog, on Qt Widgets and Network.
add_library(pondrel_platform_widgets STATIC
    application.h application.cpp
    client_socket.h client_socket.cpp
    form_font.h form_font.cpp
    message_box.h message_box.cpp
    picture.h picture.cpp
    save_dialog.h save_dialog.cpp
    spin_edit.h spin_edit.cpp
    status_bar.h status_bar.cpp
    timer.h timer.cpp)
target_include_directories(pondrel_platform_widgets PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(pondrel_platform_widgets
    PUBLIC Qt6::Widgets Qt6::Network pondrel_link pondrel_file_save
    PRIVATE pondrel_qt_settings)
