-- Signed exchange webhook deliveries, each a new event, read from a file the bench signed beforehand
-- (KCRM_BENCH_DELIVERIES: "timestamp<TAB>signature<TAB>body" a line; KCRM_BENCH_WEBHOOK_PATH: the address;
-- KCRM_BENCH_THREADS: wrk's -t).
-- Each wrk thread takes every n-th line from its own offset, so no event is sent twice while the file
-- lasts; a thread that runs out stops. Answers other than 200, and 200s that report a duplicate, are
-- counted and printed at the end.
local deliveries = {}
for line in io.lines(os.getenv("KCRM_BENCH_DELIVERIES")) do deliveries[#deliveries + 1] = line end
local path = os.getenv("KCRM_BENCH_WEBHOOK_PATH")
-- wrk's -t, which the script cannot read itself.
local threads_count = tonumber(os.getenv("KCRM_BENCH_THREADS"))

local threads = {}
local counter = 0

function setup(thread)
  thread:set("offset", counter)
  counter = counter + 1
  table.insert(threads, thread)
end

function init(args)
  next_index = offset + 1
  refused = 0
  duplicates = 0
  exhausted = 0
end

function request()
  local line = deliveries[next_index]
  if line == nil then
    exhausted = 1
    wrk.thread:stop()
    line = deliveries[1]
  end
  next_index = next_index + threads_count
  local timestamp, signature, body = line:match("^([^\t]*)\t([^\t]*)\t(.*)$")
  return wrk.format("POST", path, {
    ["Content-Type"] = "application/json",
    ["x-kalderovin-timestamp"] = timestamp,
    ["x-kalderovin-signature"] = signature,
  }, body)
end

function response(status, headers, body)
  if status ~= 200 then
    refused = refused + 1
  elseif body:find('"duplicate":true', 1, true) then
    duplicates = duplicates + 1
  end
end

function done(summary, latency, requests)
  local refused_total, duplicate_total, exhausted_total = 0, 0, 0
  for _, thread in ipairs(threads) do
    refused_total = refused_total + thread:get("refused")
    duplicate_total = duplicate_total + thread:get("duplicates")
    exhausted_total = exhausted_total + thread:get("exhausted")
  end
  io.write(string.format("deliveries: refused %d, duplicate %d, threads out of events %d\n", refused_total,
    duplicate_total, exhausted_total))
end
