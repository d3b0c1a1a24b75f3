# A lab board: a fast bus, a PLL that takes three polls to lock, and a firmware whose
# answers are each read once stale before they show. KEY = VALUE, '#' starts a comment.
i2c_khz        = 400
pll_lock_after = 3     # the LD_PLL_STATUS poll that first reads locked
mailbox_stale  = 1     # egress reads that still find the word before each answer
