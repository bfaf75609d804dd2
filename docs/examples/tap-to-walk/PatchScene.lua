-- The patch scene: the game starts once the content patch is over, whatever its outcome (without
-- a content server the game runs on the files of its package).
function Update(dt)
  local status = GetPatchProgress()
  if status ~= '' then
    print('patch: ' .. status)
    return 1
  end
  return 0
end
