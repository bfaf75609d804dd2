-- Layers whose picture the game hands over at run time, and where it goes in the atlas:
-- inside the effect part's board, 2 texels from its corner (room for 40 x 40).
layer{ name = 'photo', canvas = 'effect/board', offset = { 2, 2 }, rotated = false }
