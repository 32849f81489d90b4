-- Money writes with a fresh operation token on every request (each one is a real write), round the
-- order ids in the file named by KCRM_BENCH_ORDERS: a payment of 1 rouble, then a refund of 1 rouble,
-- so the orders' dues never run out however long the run. The orders were paid some roubles first,
-- so a refund that overtakes its payment still has something to return.
-- The session travels in the Authorization header given to wrk with -H.
dofile("bench/server/refusals.lua")

local orders = {}
local sent = 0

function init(args)
  for line in io.lines(os.getenv("KCRM_BENCH_ORDERS")) do
    if line ~= "" then orders[#orders + 1] = line end
  end
end

function request()
  sent = sent + 1
  local order = orders[(math.floor(sent / 2) + thread_id) % #orders + 1]
  local token = operation_token("cash", sent)
  local path, body
  if sent % 2 == 1 then
    path = "/payments"
    body = string.format('{"amountRub":1,"method":"CASH","advance":false,"token":"%s"}', token)
  else
    path = "/refunds"
    body = string.format('{"amountRub":1,"method":"CASH","token":"%s"}', token)
  end
  local headers = {}
  for name, value in pairs(wrk.headers) do headers[name] = value end
  headers["Content-Type"] = "application/json"
  return wrk.format("POST", "/partner/native-crm/orders/" .. order .. path, headers, body)
end
