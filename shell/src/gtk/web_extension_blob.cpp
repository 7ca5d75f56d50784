// The web-process extension's shared library, built with the executable and
// carried inside it, so the application stays one file.
#ifndef SHELL_WEB_EXTENSION_FILE
#error "SHELL_WEB_EXTENSION_FILE names the built extension"
#endif

asm(".section .rodata\n"
    ".balign 64\n"
    ".global shell_web_extension_start\n"
    "shell_web_extension_start:\n"
    ".incbin \"" SHELL_WEB_EXTENSION_FILE
    "\"\n"
    ".global shell_web_extension_end\n"
    "shell_web_extension_end:\n"
    ".previous\n");
