import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { check, DOWNLOAD_PROGRESS_EVENT, Update } from '@/shell/updater';
import { type FakeBridge, installFakeBridge, removeFakeBridge } from './fakeBridge';

let bridge: FakeBridge;

const record = {
  rid: 7,
  version: '1.0.1',
  currentVersion: '1.0.0',
  date: '2026-03-01T10:00:00Z',
  body: 'Faster search',
  rawJson: { version: 'v1.0.1', notes: 'Faster search' },
};

beforeEach(() => {
  bridge = installFakeBridge();
});

afterEach(() => {
  removeFakeBridge();
});

async function offered(): Promise<Update> {
  bridge.answer('updater|check', record);
  const update = await check();
  if (!update) throw new Error('no update offered');
  return update;
}

describe('update checks', () => {
  it('answers null when the feed offers nothing', async () => {
    bridge.answer('updater|check', null);
    await expect(check()).resolves.toBeNull();
    expect(bridge.invoke).toHaveBeenCalledWith('updater|check', {});
  });

  it('hands on the offered update', async () => {
    const update = await offered();
    expect(update).toBeInstanceOf(Update);
    expect({ ...update }).toEqual({
      version: '1.0.1',
      currentVersion: '1.0.0',
      date: '2026-03-01T10:00:00Z',
      body: 'Faster search',
      rawJson: { version: 'v1.0.1', notes: 'Faster search' },
    });
  });
});

describe('installing', () => {
  it('names the checked update and reports only its progress', async () => {
    const update = await offered();
    const onProgress = vi.fn();
    bridge.invoke.mockImplementation(async (cmd: string) => {
      if (cmd !== 'updater|download_and_install') return null;
      bridge.dispatch(DOWNLOAD_PROGRESS_EVENT, { rid: 7, chunkLength: 10, downloaded: 10, contentLength: 20 });
      bridge.dispatch(DOWNLOAD_PROGRESS_EVENT, { rid: 6, chunkLength: 99, downloaded: 99, contentLength: 99 });
      bridge.dispatch(DOWNLOAD_PROGRESS_EVENT, { rid: 7, chunkLength: 10, downloaded: 20, contentLength: 20 });
      return null;
    });
    await update.downloadAndInstall(onProgress);
    expect(bridge.invoke).toHaveBeenCalledWith('updater|download_and_install', { rid: 7 });
    expect(onProgress.mock.calls).toEqual([
      [{ chunkLength: 10, downloaded: 10, contentLength: 20 }],
      [{ chunkLength: 10, downloaded: 20, contentLength: 20 }],
    ]);
    expect(bridge.listenerCount(DOWNLOAD_PROGRESS_EVENT)).toBe(0);
  });

  it('passes on a refused install and stops listening', async () => {
    const update = await offered();
    bridge.answer('updater|download_and_install', new Error('the update was not installed: signature mismatch'));
    await expect(update.downloadAndInstall(() => {})).rejects.toThrow('signature mismatch');
    await Promise.resolve();
    expect(bridge.listenerCount(DOWNLOAD_PROGRESS_EVENT)).toBe(0);
  });

  it.each([
    ['download', (u: Update) => u.download(), 'updater|download'],
    ['install', (u: Update) => u.install(), 'updater|install'],
    ['download and install without progress', (u: Update) => u.downloadAndInstall(), 'updater|download_and_install'],
  ])('%s sends the rid alone', async (_what, run, cmd) => {
    const update = await offered();
    await run(update);
    expect(bridge.invoke).toHaveBeenLastCalledWith(cmd, { rid: 7 });
    expect(bridge.listen).not.toHaveBeenCalled();
  });
});
