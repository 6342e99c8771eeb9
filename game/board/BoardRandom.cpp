/*
 * Starts a board's bits on the fixed-seed engine, with no script set.
 */
#include "board/BoardRandom.h"

BoardRandom::BoardRandom() : engine(std::mt19937{}()) {}
