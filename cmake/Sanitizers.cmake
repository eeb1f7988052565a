if(HOUSE_SANITIZE AND HOUSE_TSAN)
    message(FATAL_ERROR "HOUSE_SANITIZE and HOUSE_TSAN cannot be combined")
endif()

if(HOUSE_SANITIZE)
    # Light optimisation and line tables only: the sanitizers still report file and line,
    # and every translation unit that includes JUCE compiles in a third of the time.
    add_compile_options(-O1 -g1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(HOUSE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# JUCE's own module sources are large unity files. They are built without debug
# information, and in sanitizer builds without instrumentation and with light
# optimisation: the sanitizers are there for our code, and this keeps a clean test
# build within a few minutes on two cores. Source properties are per directory, so
# every directory that adds a JUCE target calls this.
function(house_use_light_juce_flags)
    file(GLOB juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp")
    set(options -g0)
    if(HOUSE_SANITIZE)
        list(APPEND options -fno-sanitize=all -O1)
    endif()
    set_source_files_properties(${juce_module_sources} PROPERTIES COMPILE_OPTIONS "${options}")
endfunction()
