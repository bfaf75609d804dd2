-- Extras of the demo scene, as the content server publishes them in an update: a yellow box,
-- so a patched run is plain to see.
local extras = {}

function extras.build(scene, box, win)
  local yellow = box({r = 240, g = 200, b = 40, a = 255}, win.width * 0.1, win.height * 0.1, 200, 120)
  yellow:runAction(RepeatForever:create(Sequence:create(FadeTo:create(1, 80), FadeTo:create(1, 255))))
  print("running the patched content (data version " .. (Patcher_GetDataVersion() or "?") .. ")")
end

return extras
