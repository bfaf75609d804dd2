-- The publishing SDK against the dev server: start it in test mode, log in (as a new guest on the
-- first start, automatically on the next), show the cash balance and the gift box, fetch the cash
-- products, buy the first one through the store simulator and show the new balance, agree to the
-- terms, and link an e-mail account to the guest so the account outlives the device. Every answer
-- comes through VornSDK.updateCallbacks, which a node of this module drains each frame.
--
-- What arrives is printed ("sdk: ...") and drawn in a panel at the top left: one bar per product
-- (longer for more cash), a gold bar for the cash balance (it grows after the purchase), one small
-- square per gift, and the panel turns green once the terms are agreed. Failures print their codes
-- and show in red: a bright bar for the products, a dark red panel for the terms (or the start-up).
--
-- Other screens read what arrived in M.data (filled as the answers come) and may be told of each
-- part with M.onUpdate(function(data, what) ... end), `what` being "login", "balance", "gifts",
-- "products", "purchase", "terms" or "email".
--
--   require('sdk_demo').start(scene)
--   require('sdk_demo').products   -- the product list once it has arrived (the text screen shows it;
--                                  -- the same as require('sdk_demo').data.products)

local M = {}

M.data = {
  login = nil,     -- {userId = N, authType = VornAuthType.X, automatic = true|false}
  balance = nil,   -- {paid = N, bonus = N, free = N}
  gifts = {},      -- the gift box, as the server lists it
  products = {},   -- {productid, name, cash, bonus, price, currency} as the store completed them
  purchases = {},  -- product ids bought in this run
  termsAgreed = false,
  email = nil,     -- the e-mail address linked to the account
}

local listeners = {}
function M.onUpdate(fn) listeners[#listeners + 1] = fn end
local function changed(what)
  for _, fn in ipairs(listeners) do fn(M.data, what) end
end

local KINDS = {[VornAuthType.GUEST] = "guest", [VornAuthType.VORNFRIENDS] = "e-mail account",
               [VornAuthType.KAKAO] = "Kakao account", [VornAuthType.FACEBOOK] = "Facebook account"}
local DEMO_EMAIL, DEMO_PASSWORD, DEMO_NICK = "demo@example.com", "demo-password", "Demo"

local PANEL = {r = 60, g = 60, b = 72, a = 255}
local PANEL_TERMS = {r = 30, g = 150, b = 90, a = 255}
local PANEL_FAILED = {r = 110, g = 20, b = 30, a = 255}
local BAR_FAILED = {r = 255, g = 70, b = 70, a = 255}
local CASH = {r = 255, g = 240, b = 170, a = 255}
local GIFT = {r = 240, g = 240, b = 250, a = 255}
local BARS = {
  {r = 250, g = 200, b = 40, a = 255},
  {r = 250, g = 130, b = 30, a = 255},
  {r = 230, g = 90, b = 180, a = 255},
  {r = 120, g = 180, b = 250, a = 255},
}
local PANEL_WIDTH, PANEL_HEIGHT, BAR_HEIGHT, ROW = 560, 140, 16, 22
-- Cash shown at full width; more is drawn at full width too.
local CASH_SCALE = 1000

local panel, cashBar, giftRow

local function failure(what, show)
  return function(code, message, data)
    local details = ""
    if type(data) == "table" and next(data) ~= nil then
      local parts = {}
      for k, v in pairs(data) do parts[#parts + 1] = tostring(k) .. "=" .. tostring(v) end
      table.sort(parts)
      details = " (" .. table.concat(parts, ", ") .. ")"
    end
    print(string.format("sdk: %s failed: %s %s%s", what, tostring(code), tostring(message), details))
    if show then show() end
  end
end

local function rowY(index) return PANEL_HEIGHT - 12 - index * ROW end

local function bar(index, color, width)
  local b = LayerColor:create(color, width, BAR_HEIGHT)
  b:setPosition(16, rowY(index))
  panel:addChild(b)
  return b
end

local function showBalance(paid, bonus, free, label)
  M.data.balance = {paid = paid, bonus = bonus, free = free}
  print(string.format("sdk: %s: paid %d, bonus %d, free %d", label, paid, bonus, free))
  local width = math.max(8, math.min(1, (paid + bonus + free) / CASH_SCALE) * (PANEL_WIDTH - 32))
  if cashBar then cashBar:removeFromParent() end
  cashBar = bar(4, CASH, width)
  changed("balance")
end

local function fetchBalance(label)
  VornSDK.getCashBalance(function(paid, bonus, free) showBalance(paid, bonus, free, label) end,
                         failure(label))
end

local function showGifts(answer)
  local gifts = type(answer) == "table" and type(answer.gifts) == "table" and answer.gifts or {}
  M.data.gifts = gifts
  local names = {}
  if giftRow then giftRow:removeFromParent() end
  giftRow = Node:create()
  giftRow:setPosition(16, rowY(5))
  panel:addChild(giftRow)
  for i, g in ipairs(gifts) do
    names[#names + 1] = string.format("%s x%s from %s", tostring(g.item), tostring(g.count), tostring(g.from))
    local square = LayerColor:create(GIFT, BAR_HEIGHT, BAR_HEIGHT)
    square:setPosition((i - 1) * (BAR_HEIGHT + 6), 0)
    giftRow:addChild(square)
  end
  print("sdk: gifts: " .. #gifts .. (#names > 0 and " (" .. table.concat(names, ", ") .. ")" or ""))
  changed("gifts")
end

local function linkEmail()
  if not VornSDK.isGuest() then
    print("sdk: e-mail: this account is not a guest, nothing to link")
    return
  end
  VornSDK.addAuth(VornAuthInfo.setVorn(DEMO_EMAIL, DEMO_PASSWORD, DEMO_NICK), function()
    M.data.email = DEMO_EMAIL
    print("sdk: e-mail " .. DEMO_EMAIL .. " linked to the guest account; now logged in as " ..
          KINDS[VornSDK.getLoggedInAuthType()])
    changed("email")
  end, failure("linking the e-mail"))
end

local function buy(product)
  VornSDK.setPurchaseCashCallback(function(ok, result)
    if ok then
      M.data.purchases[#M.data.purchases + 1] = product.productid
      print("sdk: bought " .. tostring(result.productid) .. " through the " .. tostring(M.data.store) ..
            " store (order " .. tostring(result.orderid) .. ")")
      changed("purchase")
      fetchBalance("cash after the purchase")
    else
      failure("purchase")(result and result.code, result and result.msg, {})
    end
  end)
  VornSDK.purchaseCashProduct(product.productid, failure("purchase"))
end

local function showProducts(answer)
  local products = type(answer) == "table" and type(answer.products) == "table" and answer.products or {}
  M.data.products = products
  M.data.store = answer and answer.store
  M.products = products
  local most, names = 1, {}
  for _, p in ipairs(products) do most = math.max(most, (tonumber(p.cash) or 0) + (tonumber(p.bonus) or 0)) end
  for i, p in ipairs(products) do
    local amount = (tonumber(p.cash) or 0) + (tonumber(p.bonus) or 0)
    names[#names + 1] = string.format("%s (%s, %s %s)", tostring(p.productid), tostring(p.name),
                                      tostring(p.price), tostring(p.currency))
    if i <= 3 then bar(i, BARS[(i - 1) % #BARS + 1], 40 + (PANEL_WIDTH - 72) * amount / most) end
  end
  print("sdk: products: " .. (#names > 0 and table.concat(names, ", ") or "none") ..
        " from the " .. tostring(answer and answer.store) .. " store")
  changed("products")
  if M.data.login and products[1] then buy(products[1]) end
end

local function showTerms(service, serviceLink, privacy, privacyLink)
  print("sdk: terms: " .. service .. " <" .. serviceLink .. ">")
  print("sdk: terms: privacy: " .. privacy .. " <" .. privacyLink .. ">")
  M.data.termsAgreed = VornSDK.agreeTerms() or VornSDK.isTermsAgreed()
  print("sdk: terms agreed: " .. tostring(M.data.termsAgreed))
  panel:setColor(M.data.termsAgreed and PANEL_TERMS or PANEL_FAILED)
  changed("terms")
  if M.data.login then linkEmail() end
end

-- Products and terms need no session: they are fetched after a failed login too.
local function fetch()
  VornSDK.getCashProducts(showProducts, failure("products", function() bar(1, BAR_FAILED, PANEL_WIDTH - 32) end))
  VornSDK.checkTerms(showTerms, failure("terms", function() panel:setColor(PANEL_FAILED) end))
end

local function loggedIn(automatic)
  return function(userId)
    local kind = VornSDK.getLoggedInAuthType()
    M.data.login = {userId = userId, authType = kind, automatic = automatic}
    if automatic then
      print("sdk: logged in automatically as " .. (KINDS[kind] or "type " .. tostring(kind)) .. " " .. tostring(userId))
    else
      print("sdk: logged in as guest " .. tostring(userId))
    end
    changed("login")
    fetchBalance("cash")
    VornSDK.getGifts(showGifts, failure("gifts"))
    fetch()
  end
end

function M.start(scene)
  local win = Director:getInstance():getWinSize()
  panel = LayerColor:create(PANEL, PANEL_WIDTH, PANEL_HEIGHT)
  panel:setPosition(16, win.height - PANEL_HEIGHT - 16)
  scene:addChild(panel, 10)

  local pump = Node:create()
  pump:scheduleUpdate(function() VornSDK.updateCallbacks() end)
  scene:addChild(pump)

  -- initSDK reads the client data; test mode after it sends requests to the client data's "devurl".
  if not VornSDK.initSDK() then
    print("sdk: initSDK failed")
    panel:setColor(PANEL_FAILED)
    return
  end
  VornSDK.setTestMode()

  local loginFailed = failure("login", fetch)
  if VornSDK.isEnableAutoLogin() then
    VornSDK.login(true, nil, loggedIn(true), loginFailed)
  else
    VornSDK.login(false, VornAuthInfo.setGuest(), loggedIn(false), loginFailed)
  end
end

return M
