-- POST /partner/native-crm/leads with a fresh operation token on every request (each one is a real write).
-- The session travels in the Authorization header given to wrk with -H.
dofile("bench/server/refusals.lua")

local sent = 0

function request()
  sent = sent + 1
  local token = operation_token("lead", sent)
  local body = string.format(
    '{"name":"Нагрузочный клиент","subject":"Проверка записи заявки","source":"PHONE","token":"%s"}', token)
  local headers = {}
  for name, value in pairs(wrk.headers) do headers[name] = value end
  headers["Content-Type"] = "application/json"
  return wrk.format("POST", "/partner/native-crm/leads", headers, body)
end
