/* The four font tables as one read-only block, carried into the program from fonts.bin so that
   nothing is looked up at run time. FONTS_BIN is the file's absolute path, set by the build. */

    .section .rodata.pondrel_font_block, "a", @progbits
    .balign 64
    .globl pondrel_font_block
    .hidden pondrel_font_block
    .type pondrel_font_block, @object
pondrel_font_block:
    .incbin FONTS_BIN
pondrel_font_block_end:
    .size pondrel_font_block, pondrel_font_block_end - pondrel_font_block

    /* 4096 + 393216 + 267616 + 199616 bytes: Font8x16, FontSjis, FontGb, FontKs. */
    .if (pondrel_font_block_end - pondrel_font_block) != 864544
    .error "fonts.bin does not hold exactly 864544 bytes"
    .endif

    .section .note.GNU-stack, "", @progbits
