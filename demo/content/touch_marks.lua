-- The first screen's own touches: a layer over the whole screen hears every touch that
-- the buttons and the welcome panel let through, and marks where it ended with a square that
-- fades and then goes (a CallFunction at the end of the fade).
--   require('touch_marks').build(scene)
local marks = {}

local MARK = {r = 255, g = 230, b = 90, a = 255}
local SIZE = 24

function marks.build(scene)
  local layer = Layer:create()
  -- Asked last: after the touch layer and the dialogs, and after the layers of priority 0 that
  -- other parts of the screen use (the star of world_screen.lua), since it claims every touch.
  layer:setTouchPriority(1)
  layer:registerTouchHandler(function(phase, x, y, touch)
    if phase == 'began' then return true end  -- claimed, so its end comes here too
    if phase ~= 'ended' then return end
    local mark = LayerColor:create(MARK, SIZE, SIZE)
    mark:setPosition(touch.node.x - SIZE / 2, touch.node.y - SIZE / 2)
    layer:addChild(mark)
    mark:runAction(Sequence:create(FadeTo:create(1.5, 0),
                                   CallFunction:createWithNode(function(node) node:removeFromParent() end)))
    print(string.format('touch %d ended at view (%d, %d), screen (%d, %d)', touch.id, touch.view.x, touch.view.y,
                        touch.node.x, touch.node.y))
  end)
  scene:addChild(layer)  -- last: the marks show above everything
  return layer
end

return marks
