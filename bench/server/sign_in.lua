-- POST /auth/password/login with the JSON body in KCRM_BENCH_LOGIN ({"phone":…,"password":…}) on every
-- request: with the right password each one is a whole sign-in; with a wrong one for a phone held back
-- by the limit, each one is the limit's check alone.
dofile("bench/server/refusals.lua")

local body = os.getenv("KCRM_BENCH_LOGIN")

function request()
  return wrk.format("POST", "/auth/password/login", {["Content-Type"] = "application/json"}, body)
end
