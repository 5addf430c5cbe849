/* The cabinet response bank: 1173 tables of 1024 little-endian doubles, generated at build
   time. Exposes doziza_cabinet_bank_start / doziza_cabinet_bank_end. */
#if defined(_WIN32)
    .section .rdata,"dr"
#elif defined(__APPLE__)
    .const
#else
    .section .rodata
#endif
    .balign 64
    .globl doziza_cabinet_bank_start
    .globl doziza_cabinet_bank_end
doziza_cabinet_bank_start:
    .incbin DOZIZA_CABINET_BANK_FILE
doziza_cabinet_bank_end:

#if defined(__linux__) && defined(__ELF__)
    .section .note.GNU-stack,"",%progbits
#endif
