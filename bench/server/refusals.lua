-- Shared by the write scripts (loaded with dofile): operation tokens that no other request of any run
-- uses, and the answers that are not 2xx counted by status and error code, printed after the run
-- ("refused: 409 REFUND_EXCEEDS_PAID × 12").
local threads = {}

function setup(thread)
  thread:set("thread_id", #threads)
  table.insert(threads, thread)
end

refused = {}

-- The station keeps every token it has seen: no two requests of the runs against one database (the
-- lead run, then the payment run, each over several threads) may send the same token, or the later
-- one is refused as a reused token.
-- KCRM_BENCH_RUN tells apart wrk instances started in the same second against one database.
local run_id = string.format("%x%s", os.time(), os.getenv("KCRM_BENCH_RUN") or "")

function operation_token(kind, sent)
  return string.format("%s-%s-%d-%d", kind, run_id, thread_id, sent)
end

function response(status, headers, body)
  if status < 300 then return end
  local code = body and body:match('"error"%s*:%s*"([^"]*)"') or "-"
  local key = status .. " " .. code
  refused[key] = (refused[key] or 0) + 1
end

function done(summary, latency, requests)
  local total = {}
  for _, thread in ipairs(threads) do
    for key, count in pairs(thread:get("refused")) do total[key] = (total[key] or 0) + count end
  end
  for key, count in pairs(total) do io.write(string.format("refused: %s × %d\n", key, count)) end
end
