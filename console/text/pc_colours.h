/* The PC palette's order of colours against the terminal's (ANSI, ECMA-48) order: blue
   and red, cyan and brown change places, so one table maps either way. Plain C, so the
   bench's C references (and its script, which reads the table from here) share it. */
#ifndef TARNWICK_PC_COLOURS_H
#define TARNWICK_PC_COLOURS_H

#ifdef __cplusplus
namespace console {
#endif

/* A colour 0-15 in one order to the other; the bright bit stays. */
static inline int swap_pc_ansi(int colour) {
    static const unsigned char order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return order[colour & 7] | (colour & 8);
}

#ifdef __cplusplus
}  // namespace console
#endif

#endif
