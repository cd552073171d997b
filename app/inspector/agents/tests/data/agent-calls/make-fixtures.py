#!/usr/bin/env python3
# Writes the recorded coding-agent exchanges the calls table's tests read: each file is one
# session of the session log (the filter's JSON form of InspectorSession, dates in seconds since
# 2001), of the shape the providers' APIs and the agents send. Run it again after changing it;
# the files are checked in.
import base64, json, uuid, os

here = os.path.dirname(os.path.abspath(__file__))
START = 788_918_400.0  # 2026-01-01 00:00:00 UTC in seconds since 2001
claude = {"path": "/home/ada/.local/share/claude/versions/2.0.14"}
node = {"signingIdentifier": "deb.nodejs.node", "path": "/usr/bin/node"}
codex = {"path": "/usr/lib/node_modules/@openai/codex/vendor/x86_64-unknown-linux-musl/codex/codex"}
count = [0]


def body(text, content_type=None):
    data = text.encode()
    out = {"size": len(data), "data": base64.b64encode(data).decode()}
    if content_type:
        out["contentType"] = content_type
    return out


def sse(events):
    return "".join(f"event: {name}\ndata: {json.dumps(data, separators=(',', ':'))}\n\n" for name, data in events)


def session(name, app, host, path, request, status=200, response=None, response_type="application/json",
            headers=(), phase="complete", seconds=0.0, latency=2.5, failure=None, pid=4100):
    count[0] += 1
    made = {
        "id": str(uuid.uuid5(uuid.NAMESPACE_URL, "corvane-agent-fixture/" + name)).upper(),
        "sequence": count[0],
        "started": START + seconds,
        "app": app,
        "pid": pid,
        "remote": {"address": "160.79.104.10", "port": 443, "hostname": host},
        "serverName": host,
        "proto": "http1",
        "disposition": {"inspected": {}},
        "phase": phase,
        "request": {"method": "POST", "path": path, "httpVersion": "HTTP/1.1",
                    "headers": [{"name": "Host", "value": host}, {"name": "Content-Type", "value": "application/json"}],
                    "body": body(json.dumps(request))},
        "timing": {"connected": 0.02, "requestSent": 0.05},
        "bytesSent": 0, "bytesReceived": 0, "frameCount": 0, "flags": [],
        "scheme": "https",
    }
    if response is not None:
        text = response if isinstance(response, str) else json.dumps(response)
        made["response"] = {"status": status, "reason": "X",
                             "headers": [{"name": "Content-Type", "value": response_type}] +
                                        [{"name": n, "value": v} for n, v in headers],
                             "body": body(text)}
        made["timing"]["firstResponseByte"] = 0.6
        if phase == "complete":
            made["timing"]["completed"] = latency
    if failure:
        made["failure"] = failure
    return made


def write(name, sessions):
    text = json.dumps(sessions, indent=1) + "\n"
    assert len(text) < 64 * 1024, name
    with open(os.path.join(here, name + ".json"), "w") as out:
        out.write(text)


tools = [{"name": n, "description": "", "input_schema": {"type": "object"}} for n in ("Read", "Edit", "Bash", "Grep")]
read_result = "export function total(cart) {\n" + "  // line\n" * 200 + "}\n"
conversation = [
    {"role": "user", "content": "The checkout total is wrong; fix it."},
    {"role": "assistant", "content": [{"type": "tool_use", "id": "toolu_1", "name": "Read",
                                       "input": {"file_path": "/home/ada/shop/src/cart/totals.ts"}}]},
    {"role": "user", "content": [{"type": "tool_result", "tool_use_id": "toolu_1", "content": read_result}]},
]
anthropic_request = {"model": "claude-sonnet-4-5-20250929", "max_tokens": 32000, "stream": True,
                     "system": [{"type": "text", "text": "You are Claude Code.\nPrimary working directory: /home/ada/shop"}],
                     "tools": tools, "messages": conversation}

write("anthropic-messages-stream-tools", [session(
    "stream-tools", claude, "api.anthropic.com", "/v1/messages?beta=true", anthropic_request,
    response=sse([
        ("message_start", {"type": "message_start", "message": {"id": "msg_01", "model": "claude-sonnet-4-5-20250929",
                                                                "usage": {"input_tokens": 1200, "cache_read_input_tokens": 35000,
                                                                          "cache_creation_input_tokens": 0, "output_tokens": 1}}}),
        ("content_block_start", {"type": "content_block_start", "index": 0, "content_block": {"type": "text", "text": ""}}),
        ("content_block_delta", {"type": "content_block_delta", "index": 0, "delta": {"type": "text_delta", "text": "The discount is applied twice."}}),
        ("content_block_start", {"type": "content_block_start", "index": 1, "content_block": {"type": "tool_use", "id": "toolu_2", "name": "Edit", "input": {}}}),
        ("content_block_delta", {"type": "content_block_delta", "index": 1, "delta": {"type": "input_json_delta", "partial_json": "{\"file_path\":\"src/cart/totals.ts\"}"}}),
        ("content_block_start", {"type": "content_block_start", "index": 2, "content_block": {"type": "tool_use", "id": "toolu_3", "name": "Bash", "input": {}}}),
        ("message_delta", {"type": "message_delta", "delta": {"stop_reason": "tool_use"}, "usage": {"output_tokens": 412}}),
        ("message_stop", {"type": "message_stop"}),
    ]), response_type="text/event-stream; charset=utf-8", latency=9.4)])

write("anthropic-messages-json", [session(
    "messages-json", claude, "api.anthropic.com", "/v1/messages",
    {"model": "claude-haiku-4-5", "max_tokens": 512, "messages": [{"role": "user", "content": "Name this branch"}]},
    response={"id": "msg_02", "type": "message", "model": "claude-haiku-4-5-20251001",
              "content": [{"type": "text", "text": "fix/checkout-discount"}], "stop_reason": "end_turn",
              "usage": {"input_tokens": 90, "output_tokens": 9}}, latency=0.25)])

write("anthropic-count-tokens", [session(
    "count-tokens", claude, "api.anthropic.com", "/v1/messages/count_tokens",
    {"model": "claude-sonnet-4-5-20250929", "messages": [{"role": "user", "content": "How long is this?"}]},
    response={"input_tokens": 2095}, latency=0.12)])

write("openai-chat-json", [session(
    "chat-json", node, "api.openai.com", "/v1/chat/completions",
    {"model": "gpt-4.1", "messages": [{"role": "user", "content": "Summarise the diff"}]},
    response={"id": "chatcmpl-1", "object": "chat.completion", "model": "gpt-4.1-2025-04-14",
              "choices": [{"index": 0, "message": {"role": "assistant", "content": "Two files changed."}, "finish_reason": "stop"}],
              "usage": {"prompt_tokens": 1800, "completion_tokens": 40, "prompt_tokens_details": {"cached_tokens": 800}}},
    latency=1.5)])

chunks = "".join("data: " + json.dumps(c, separators=(",", ":")) + "\n\n" for c in [
    {"model": "gpt-4o-2024-08-06", "choices": [{"delta": {"content": "Let me check."}}]},
    {"model": "gpt-4o-2024-08-06", "choices": [{"delta": {"tool_calls": [{"function": {"name": "read_file"}}]}, "finish_reason": "tool_calls"}]},
    {"choices": [], "usage": {"prompt_tokens": 5000, "completion_tokens": 120}},
]) + "data: [DONE]\n\n"
write("openai-chat-stream", [session(
    "chat-stream", node, "api.openai.com", "/v1/chat/completions",
    {"model": "gpt-4o", "stream": True, "messages": [{"role": "user", "content": "Open the config"}]},
    response=chunks, response_type="text/event-stream", latency=3.2)])

write("openai-responses-json", [session(
    "responses-json", codex, "api.openai.com", "/v1/responses",
    {"model": "gpt-5-codex", "input": "Explain the build"},
    response={"model": "gpt-5-codex", "status": "completed",
              "output": [{"type": "message", "content": [{"type": "output_text", "text": "It runs CMake, then Ninja."}]}],
              "usage": {"input_tokens": 3000, "output_tokens": 200, "input_tokens_details": {"cached_tokens": 1000}}},
    latency=4.0)])

write("openai-responses-stream", [session(
    "responses-stream", codex, "api.openai.com", "/v1/responses",
    {"model": "gpt-5-codex", "input": "run the tests", "stream": True},
    response=sse([
        ("response.created", {"type": "response.created", "response": {"model": "gpt-5-codex"}}),
        ("response.output_item.added", {"type": "response.output_item.added", "item": {"type": "function_call", "name": "shell"}}),
        ("response.completed", {"type": "response.completed", "response": {"status": "completed",
            "usage": {"input_tokens": 5000, "output_tokens": 60, "input_tokens_details": {"cached_tokens": 4000}}}}),
    ]), response_type="text/event-stream", latency=6.0)])

write("anthropic-rate-limited", [session(
    "rate-limited", claude, "api.anthropic.com", "/v1/messages", anthropic_request, status=429,
    response={"type": "error", "error": {"type": "rate_limit_error", "message": "Number of request tokens has exceeded your per-minute rate limit"}},
    headers=[("retry-after", "12")], latency=0.6)])

write("anthropic-overloaded", [session(
    "overloaded", claude, "api.anthropic.com", "/v1/messages", anthropic_request, status=529,
    response={"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded"}}, latency=0.8)])

write("anthropic-bad-request", [session(
    "bad-request", claude, "api.anthropic.com", "/v1/messages",
    {"model": "claude-sonnet-4-5", "max_tokens": 0, "messages": [{"role": "user", "content": "hi"}]}, status=400,
    response={"type": "error", "error": {"type": "invalid_request_error", "message": "max_tokens: must be positive"}},
    latency=0.3)])

write("anthropic-stream-error", [session(
    "stream-error", claude, "api.anthropic.com", "/v1/messages", anthropic_request,
    response=sse([
        ("message_start", {"type": "message_start", "message": {"model": "claude-sonnet-4-5-20250929", "usage": {"input_tokens": 10, "output_tokens": 1}}}),
        ("error", {"type": "error", "error": {"type": "overloaded_error", "message": "Overloaded"}}),
    ]), response_type="text/event-stream", latency=5.0)])

write("anthropic-failed-session", [session(
    "failed", claude, "api.anthropic.com", "/v1/messages", anthropic_request, phase="failed",
    failure="The connection was reset before the answer came.")])
