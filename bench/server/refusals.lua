-- Counts the answers that are not 2xx by status and error code, and prints them after the run
-- ("refused: 409 REFUND_EXCEEDS_PAID × 12"). Loaded by the write scripts with dofile.
local threads = {}

function setup(thread)
  thread:set("thread_id", #threads)
  table.insert(threads, thread)
end

refused = {}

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
