-- Extras of the demo scene. The package's version adds nothing; the content server's update
-- replaces this file (see demo/update/extras.lua).
local extras = {}

function extras.build(scene, box, win)
  print("running the packaged content")
end

return extras
