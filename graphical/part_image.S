/* The graphical part (graphical/part_run.h), built as a shared object and
   carried in the stub's image in a section of its own, so that checks can
   take it out again (objcopy --dump-section .trsfx_gui=FILE). */
        .section .trsfx_gui, "a"
        .balign 64
        .globl kGraphicalPartImage
        .hidden kGraphicalPartImage
kGraphicalPartImage:
        .incbin TRSFX_GRAPHICAL_PART
        .globl kGraphicalPartImageEnd
        .hidden kGraphicalPartImageEnd
kGraphicalPartImageEnd:

        .section .note.GNU-stack, "", @progbits
